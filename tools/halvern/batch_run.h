// The songs of one render on `workers` threads, each taking the next song when its last is
// done. Each song ends in one line on stderr, its summary (unless quiet) or why it failed,
// and a run of several songs in a line of totals; a single song on a terminal shows a
// progress line meanwhile.
#pragma once

#include <vector>

#include "batch_plan.h"
#include "render_job.h"

// Returns the exit status: 0, or 1 when any song failed.
int run_jobs(const RenderRequest& request, const std::vector<Job>& jobs, int workers, bool quiet);
