#pragma once
// A form's lines as a console last printed them, with where its values stood: the next time the
// same form comes with values of the same sizes, its bytes are copied and the values put in
// their places, instead of forming every line again. A long song prints one form thousands of
// times (a same-measure repeat's seven lines).
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/copy_few.h"
#include "base/progress.h"

namespace noza {

class FormedLines {
public:
    // Whether `form` is the form kept and every value as long as its kept one.
    bool fits(const LogForm& form, std::span<const std::string_view> values) const {
        if (&form != form_ || values.size() != values_.size()) return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].size() != values_[i].size) return false;
        return true;
    }
    // The kept bytes with `values` in place, at `at`, which holds size() bytes.
    void copyTo(char* at, std::span<const std::string_view> values) const {
        std::memcpy(at, bytes_.data(), bytes_.size());
        for (std::size_t i = 0; i < values.size(); ++i) copyFew(at + values_[i].at, values[i].data(), values[i].size());
    }
    std::size_t size() const { return bytes_.size(); }

    // Keeps `bytes`, the lines of `form` as printed with `values`; `valueAt` holds, for each line
    // of the form, where its value began in `bytes`. A form that takes another count of values
    // than it was given is not kept.
    void keep(const LogForm& form, std::string_view bytes, std::span<const std::uint32_t> valueAt,
              std::span<const std::string_view> values) {
        form_ = nullptr;
        std::size_t taking = 0;
        for (const FormLine& line : form.lines) taking += line.takesValue ? 1 : 0;
        if (taking != values.size() || valueAt.size() != form.lines.size()) return;
        values_.clear();
        for (std::size_t i = 0, next = 0; i < form.lines.size(); ++i)
            if (form.lines[i].takesValue) values_.push_back({valueAt[i], static_cast<std::uint32_t>(values[next++].size())});
        bytes_.assign(bytes);
        form_ = &form;
    }

private:
    struct Value {
        std::uint32_t at;    // where it stands in `bytes_`
        std::uint32_t size;  // how long it was
    };
    const LogForm* form_ = nullptr;
    std::vector<Value> values_;
    std::string bytes_;
};

}  // namespace noza
