# Every library and tool folder, lowest first: a folder uses only folders listed before it. The main build
# and the fuzzers' clang build both take their folders from here.
set(CORVANE_FOLDERS
    platform/clock
    platform/kernel
    platform/ipp
    platform/portcls
    platform/usb
    sim/headset
    tools/gen_qsh_filters
    tools/gen_src_filters
    tools/gen_multitap_presets
    driver/common/QSH
    driver/common
    driver/dsp
    driver/stream
    driver/core
    driver/ks
    driver/effects
    tools/render
    platform/win32
    platform/gdiplus
    platform/mfc
    panel/common
    panel/skin
    tools/skin_sheet
    panel/markup
    panel/app)
