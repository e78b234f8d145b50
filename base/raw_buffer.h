#pragma once
#include <cstddef>
#include <memory>

namespace noza {

// A buffer whose bytes are not set when it is made: each of its pages costs the system's work
// only when it is first written, so a buffer that takes a few bytes costs a few bytes.
template <class Byte>
class RawBuffer {
public:
    explicit RawBuffer(std::size_t size) : bytes_(size == 0 ? nullptr : new Byte[size]), size_(size) {}
    Byte* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<Byte[]> bytes_;
    std::size_t size_;
};

}  // namespace noza
