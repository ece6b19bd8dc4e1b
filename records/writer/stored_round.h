// SPDX-License-Identifier: MIT
#pragma once
// A round as the drill handed it over, made the round the file keeps: its
// texts in UTF-8, its start in local time, its pupil and account named.

#include <string>

#include "records/handover/handover.h"
#include "records/writer/round.h"

namespace records {

// A round read from the hand-over form, played by `account`: kept under
// the name it gives, else under the account's.
Round stored_round(const handover::Round& handed, const std::string& account);

// The login name of the real user; the user's number when there is none.
std::string login_name();

}  // namespace records
