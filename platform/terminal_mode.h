#pragma once
#include <string_view>

namespace noza::platform::terminalMode {

// True when standard input and standard output are both a terminal that can show at least
// `columns` x `rows` cells and understands escape sequences.
bool canShow(int columns, int rows);

// Switches the terminal to the full-screen display: alternate screen, cursor hidden, no line
// wrap, keyboard raw (no echo, no line editing, Ctrl-Z an ordinary key; Ctrl-C still stops
// the program). From here until `leave` every way out of the process puts the terminal back:
// a normal end, exit(), and the signals that end a program from the terminal or from outside.
// False when the keyboard's mode cannot be read, so it could not be put back either.
bool enter();

// Puts the terminal back as `enter` found it: normal screen, cursor shown, the keyboard's
// earlier mode. Does nothing when the display is not entered.
void leave();

bool active();

// While on, Ctrl-C is a key like any other instead of the interrupt that stops the program.
void interruptIsAKey(bool on);

// Sends bytes to the terminal after whatever standard output still holds.
void send(std::string_view bytes);

// True once after the terminal changed its size: what is on it must be drawn again.
bool takeResize();

}  // namespace noza::platform::terminalMode
