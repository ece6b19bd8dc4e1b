// SPDX-License-Identifier: MIT
#pragma once
// Loading the records module: at the first round's end or for the report,
// never at start-up.

#include "records/module.h"
#include "records/writer/failure.h"

namespace records {

// The module's functions, loaded at the first call and kept for the rest of
// the run; nullptr, with `failure` said, when it cannot be loaded. It is
// looked for where the package installs it, relative to the program's own
// folder, then beside the program, as a build leaves it.
const Module* load_module(Failure& failure);

}  // namespace records
