#pragma once
#include <string_view>

namespace noza {

// How a stage tells the user where it is. Every stage reports both ways and the run's output
// mode keeps one: log lines in log mode, fields of the progress screen in screen mode. So no
// stage asks which mode is on.
class Progress {
public:
    virtual ~Progress() = default;
    // A line of the step-by-step log: the text, then the value on the same line.
    virtual void logLine(std::string_view text, std::string_view value = {}) = 0;
    // A field of the progress screen, written from (row, column) in text colour 7.
    virtual void showField(int row, int column, std::string_view text) = 0;
};

}  // namespace noza
