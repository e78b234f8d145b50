#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/progress.h"
#include "screen/screen.h"

namespace noza::test {

// Progress in screen mode, as the run sets it up: fields go to the screen in colour 7, log
// lines are kept only so that a test can see none was meant for the screen.
class ScreenFieldProgress final : public Progress {
public:
    explicit ScreenFieldProgress(Screen& screen) : screen_(screen) {}
    void logLine(std::string_view text, std::string_view value) override {
        logged.push_back(std::string(text) + std::string(value));
    }
    void showField(int row, int column, std::string_view text) override {
        screen_.setTextColour(colourCode::normal);
        screen_.locate(row, column);
        screen_.print(text);
    }
    std::vector<std::string> logged;

private:
    Screen& screen_;
};

}  // namespace noza::test
