// The framework's diagnostic log: "log.txt" beside the module, opened on the first message.
#pragma once

// Sets the module path the log file is placed beside (the process-wide path buffer).
void write_log_set_module_path(const char* module_path);
// With a format: opens the log if needed (truncating an old one; a failure is ignored until
// the next message) and writes the formatted text without adding a line end. With null:
// closes the log and forgets it.
void write_log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
