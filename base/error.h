#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace noza {

// A failure of the run: below 200 the platform's codes for failed file and device operations
// and run-time faults, 200 and up the program's own. Raised where it happens and caught once,
// by the error reporter.
using ErrorCode = std::uint8_t;

namespace errorCode {
inline constexpr ErrorCode illegalFunctionCall = 5;
inline constexpr ErrorCode outOfMemory = 7;
inline constexpr ErrorCode badFileNameOrNumber = 52;
inline constexpr ErrorCode fileNotFound = 53;
inline constexpr ErrorCode badFileMode = 54;
inline constexpr ErrorCode fileAlreadyExists = 58;
inline constexpr ErrorCode diskFull = 61;
inline constexpr ErrorCode inputPastEnd = 62;
inline constexpr ErrorCode badFileName = 64;
inline constexpr ErrorCode deviceUnavailable = 68;
inline constexpr ErrorCode permissionDenied = 70;
inline constexpr ErrorCode diskNotReady = 71;
inline constexpr ErrorCode renameAcrossDisks = 74;
inline constexpr ErrorCode pathNotFound = 76;
inline constexpr ErrorCode noRcpFileName = 200;
inline constexpr ErrorCode notAnRcpFile = 201;
inline constexpr ErrorCode noCm6FileName = 202;
inline constexpr ErrorCode notACm6File = 203;
inline constexpr ErrorCode valueTooLarge = 204;
inline constexpr ErrorCode sourceEndsInsideTrack = 205;
inline constexpr ErrorCode sourceIsWorkFile = 206;
inline constexpr ErrorCode tempoZero = 207;
inline constexpr ErrorCode sourceIsAddressReport = 208;
inline constexpr ErrorCode workFileInUse = 209;
inline constexpr ErrorCode keptWorkFileInFolder = 210;
inline constexpr ErrorCode unknownSwitch = 211;
inline constexpr ErrorCode songAlreadyConverted = 212;
// The full screens cannot be shown here; the run ends with the status of an illegal function
// call, as it always did, but says why.
inline constexpr ErrorCode screensUnavailable = 213;
// A GSD file that is not whole, does not begin as one or would send a byte of 80h or more.
inline constexpr ErrorCode notAGsdFile = 214;
}  // namespace errorCode

class NozaError : public std::exception {
public:
    explicit NozaError(ErrorCode code, std::string subject = {}) : code_(code), subject_(std::move(subject)) {}
    ErrorCode code() const noexcept { return code_; }
    // What the failure concerns, where it is known: the DOS name of a file, or a switch.
    const std::string& subject() const noexcept { return subject_; }
    const char* what() const noexcept override { return "NOZA error"; }

private:
    ErrorCode code_;
    std::string subject_;
};

// Control never comes back to the raiser.
[[noreturn]] inline void raise(ErrorCode code) { throw NozaError(code); }
[[noreturn]] inline void raise(ErrorCode code, std::string_view subject) { throw NozaError(code, std::string(subject)); }

}  // namespace noza
