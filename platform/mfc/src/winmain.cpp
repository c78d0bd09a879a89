// The program's main for applications built on the framework: hands the command line to the one
// CWinApp object as UTF-16 and runs it.

#include "mfc/afxwnd.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
