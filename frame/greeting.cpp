#include "frame/greeting.h"

#include <cstddef>

#include "frame/texts.h"

namespace noza {

Greeting greetingFor(int hour) {
    // Each window is named by its first hour and lasts until the next window's first hour.
    std::size_t window = 0;
    for (std::size_t i = 0; i < text::greetingFirstLine.size(); ++i)
        if (text::greetingFirstLine[i].number <= hour) window = i;
    return {text::greetingFirstLine[window].text, text::greetingOpening[window].text, text::greetingClosing};
}

}  // namespace noza
