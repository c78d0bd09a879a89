# The fuzz targets, each `cv_fuzz_target(<name> SOURCES <files...> LIBS <libraries...>
# [RUN_FLAGS <libFuzzer flags...>])`. The sources define LLVMFuzzerTestOneInput; the saved corpus of
# <name> is corpus/<name>/, its dictionary <name>.dict when there is one.
cv_fuzz_target(ini_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_import_fuzzer.cpp LIBS drvcore)
cv_fuzz_target(topology_property SOURCES ${CMAKE_CURRENT_LIST_DIR}/topology_property_fuzzer.cpp LIBS ks_testing)
cv_fuzz_target(wave_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_format_fuzzer.cpp LIBS ks_testing)
cv_fuzz_target(xml_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_reader_fuzzer.cpp LIBS panelxml)
cv_fuzz_target(settings_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_ini_fuzzer.cpp LIBS panelapp)
cv_fuzz_target(markup_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/markup_values_fuzzer.cpp LIBS panelcommon)
# A picture within the caps needs at most 128 MiB of raw rows (the decoder may double that): a
# larger block or a process beyond 1 GiB is a fault. Inputs may reach 128 KiB: a JPEG of that many
# scans without data, about 13,000, would keep a decoder without its bound on block passes past the
# timeout.
cv_fuzz_target(image_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_decode_fuzzer.cpp LIBS skin
               RUN_FLAGS -malloc_limit_mb=300 -rss_limit_mb=1024 -max_len=131072)
cv_fuzz_target(device_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_profile_fuzzer.cpp LIBS panelframework)
cv_fuzz_target(quenlink_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/quenlink_state_fuzzer.cpp LIBS simquenlink)
cv_fuzz_target(uac1_descriptors SOURCES ${CMAKE_CURRENT_LIST_DIR}/uac1_descriptors_fuzzer.cpp LIBS usb_testing)
cv_fuzz_target(uac2_descriptors SOURCES ${CMAKE_CURRENT_LIST_DIR}/uac2_descriptors_fuzzer.cpp LIBS usb_testing)
cv_fuzz_target(zml_parser SOURCES ${CMAKE_CURRENT_LIST_DIR}/zml_parser_fuzzer.cpp LIBS markup)
cv_fuzz_target(zml_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/zml_load_fuzzer.cpp LIBS markup uitest)
cv_fuzz_target(uac1_variant_descriptors SOURCES ${CMAKE_CURRENT_LIST_DIR}/uac1_variant_descriptors_fuzzer.cpp LIBS usb_testing)
cv_fuzz_target(lowlatency_ioctl SOURCES ${CMAKE_CURRENT_LIST_DIR}/lowlatency_ioctl_fuzzer.cpp LIBS adapter_testing)
cv_fuzz_target(profile_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_settings_fuzzer.cpp LIBS panelprofiles simquenlink)
# An icon's picture needs about 1 MiB to decode at most: a larger block or a process beyond 1 GiB is a
# fault.
cv_fuzz_target(ico_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/ico_load_fuzzer.cpp LIBS gdiplus
               RUN_FLAGS -malloc_limit_mb=8 -rss_limit_mb=1024)
cv_fuzz_target(peer_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_request_fuzzer.cpp LIBS win32)
cv_fuzz_target(textbox_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/textbox_edit_fuzzer.cpp LIBS skin uitest)
cv_fuzz_target(information_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/information_info_fuzzer.cpp LIBS panelwindows uitest)
cv_fuzz_target(eq_preset SOURCES ${CMAKE_CURRENT_LIST_DIR}/eq_preset_fuzzer.cpp LIBS paneleffects)
cv_fuzz_target(profile_item SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_item_fuzzer.cpp LIBS panelprofiles simquenlink uitest)
