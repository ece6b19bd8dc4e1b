// SPDX-License-Identifier: MIT
#pragma once
// A round as the drill handed it over, made the round the writer is given:
// its texts in UTF-8, its start in local time.

#include <ctime>
#include <optional>
#include <string>

#include "core/round_record.h"
#include "records/handover/handover.h"

namespace records {

// `started`: when its first problem was shown. `name`: the display name
// given (UTF-8), cut on a whole character to what the form holds.
handover::Round handed_round(const drill::RoundRecord& record, std::time_t started,
                             const std::optional<std::string>& name);

}  // namespace records
