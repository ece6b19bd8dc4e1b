// SPDX-License-Identifier: MIT
#pragma once
// The terminal as the toolkit sees it, with the records of ended rounds
// written in the moment after a frame has gone out and before the program
// waits for input: the child sees the results first, and input waits no
// longer than the bounded write.

#include "records/keeper.h"
#include "toolkit/backend.h"

namespace records {

class RecordingBackend final : public tk::Backend {
 public:
  RecordingBackend(tk::Backend& terminal, RecordKeeper& keeper) : terminal_(terminal), keeper_(keeper) {}

  void present(const tk::CellScreen& screen, std::optional<tk::CursorPosition> cursor) override {
    terminal_.present(screen, cursor);
  }
  // Input already waiting means no frame went out since it came (the
  // toolkit draws once nothing waits): the records wait for that frame too.
  tk::Event wait_event() override {
    if (!terminal_.events_waiting()) keeper_.save_during_play();
    return terminal_.wait_event();
  }
  bool events_waiting() const override { return terminal_.events_waiting(); }
  tk::Event wait_any_key() override { return terminal_.wait_any_key(); }

 private:
  tk::Backend& terminal_;
  RecordKeeper& keeper_;
};

}  // namespace records
