// The keys a live back end's device delivers between two tick edges, handed to the game at the
// next edge in the order they came, and Ctrl+Break likewise. A keyboard buffer holds far fewer
// keys than the intake does; a flood beyond that is dropped, as a full buffer drops it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace naj {

class KeyIntake {
  public:
    static constexpr size_t kMaxKeys = 64;

    KeyIntake() { keys_.reserve(kMaxKeys); }

    // A key code has come; dropped while kMaxKeys wait already.
    void Arrive(std::string code);
    // Several, in the order given; `codes` is left empty.
    void ArriveAll(std::vector<std::string>& codes);
    // At an edge: the keys that came since the last one, appended to `codes`.
    void Take(std::vector<std::string>& codes);
    // Whether `code` is among the keys waiting for the next edge.
    bool Holds(const std::string& code) const;

    // Ctrl+Break was pressed; noticed at the next edge, as keys are, so that a demo can say when.
    void Break() { break_ = true; }
    bool TakeBreak() { return std::exchange(break_, false); }

  private:
    std::vector<std::string> keys_;
    bool break_ = false;
};

}  // namespace naj
