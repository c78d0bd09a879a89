#pragma once
// The effect handler library's one registration: every handler class it offers goes to the handler
// factory and every family's start-up defaults to the start-up restore. The program (and each test
// that builds panels through the factory) calls it once before the first panel or restore.

void RegisterEffectHandlers();
