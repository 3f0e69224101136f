#pragma once
// The program's start-up and shutdown, callable from tests.

// Runs the program: unit start-up, the application with its main form, the
// message loop until the main form closes, shutdown. Returns the exit code.
int RunProgram(int argc, char** argv);
