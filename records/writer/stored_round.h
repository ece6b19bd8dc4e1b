// SPDX-License-Identifier: MIT
#pragma once
// A round as the drill handed it over, made the round the file keeps: its
// texts in UTF-8, its start in local time, its pupil named.

#include <string>

#include "records/module.h"
#include "records/round.h"

namespace records {

Round stored_round(const EndedRound& ended, const std::string& pupil);

// The login name of the user; the user's number when there is none.
std::string login_name();

}  // namespace records
