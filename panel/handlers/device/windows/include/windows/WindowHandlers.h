#pragma once
// The handler classes of this library, registered with the handler factory by one explicit call at
// the program's start.

// Registers every handler class the library offers.
void RegisterWindowHandlers();
