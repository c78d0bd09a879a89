# The fuzz targets, each `cv_fuzz_target(<name> SOURCES <files...> LIBS <libraries...>)`. The sources
# define LLVMFuzzerTestOneInput; the saved corpus of <name> is corpus/<name>/, its dictionary
# <name>.dict when there is one.
cv_fuzz_target(ini_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_import_fuzzer.cpp LIBS drvcore)
