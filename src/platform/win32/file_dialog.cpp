// The patch commands' file dialogs on Windows: the common Save and Open dialogs with the
// editor window as owner, starting in the module's folder. A path longer than the dialog's
// 260-byte buffer makes the dialog fail rather than return a cut path.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "platform/editor_window.h"

namespace {
constexpr DWORD kDialogPathLen = 260;
}

bool editor_window_choose_path(void* owner, const char* start_folder, bool save, char* path, size_t capacity) {
  if (path == nullptr || capacity == 0) return false;
  char chosen[kDialogPathLen] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(owner);
  ofn.lpstrFilter = "Patch file(*.bin)\0*.bin\0";
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = kDialogPathLen;
  ofn.lpstrTitle = save ? "Save Patch file" : "Load Patch file";
  ofn.lpstrDefExt = "bin";
  ofn.lpstrInitialDir = start_folder != nullptr && start_folder[0] != 0 ? start_folder : nullptr;
  // Replacing a file asks first, as the Linux dialogs do.
  ofn.Flags = OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (!ok) return false;
  const size_t n = strnlen(chosen, sizeof chosen);
  if (n == 0 || n >= sizeof chosen || n >= capacity) return false;
  std::memcpy(path, chosen, n + 1);
  return true;
}
