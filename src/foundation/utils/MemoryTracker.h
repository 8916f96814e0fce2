#pragma once
// Finds leaks in the field: the screen objects that matter (pages, popups, avatars,
// effects, pictures) register themselves when made, and a tester asks how many are
// still alive. The registry holds each object's liveness token weakly, so it keeps
// nothing alive, and an object drops out of the count as soon as it is gone.
//
//   MemoryTracker::track(*this, "HomePage");   // in the constructor
//   MemoryTracker::gcAndCheck();                // the count goes to the log
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/Alive.h"
#include "platform/text/TextField.h"

namespace zolkavra {

class MemoryTracker {
public:
    // Registers obj under label; tracking it again only changes its label.
    static void track(const Alive& obj, const std::string& label);
    // On the next frame lets the runtime reclaim what was released, then 40 ms later (a
    // wall-clock timer) logs how many tracked objects are still alive and shows the count
    // in the debug text field.
    static void gcAndCheck();
    // A text field that shows each count; held weakly. Null: none.
    static void setDebugTextField(const std::shared_ptr<platform::TextField>& field);
    // The tracked objects alive now.
    static std::size_t count();

private:
    static void collect();
    static void report();
};

}  // namespace zolkavra
