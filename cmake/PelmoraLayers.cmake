# The layers of the program, bottom to top: each entry is a folder and the
# folders whose headers its files may include (besides its own). The build
# makes one static library of each library layer that links only the layers
# it names, and the layer check (cmake/CheckLayers.cmake, run as a test)
# fails on any include that this table does not allow.
set(PELMORA_LAYERS
  "web|"
  "ui|web"
  "service|web ui"
  "danmaku|web ui service"
  "emby|web ui"
  "library|web ui service danmaku"
  "download|web ui service library"
  # FFmpeg's code, built as a module that download/ loads on first use
  # (cmake/PelmoraMedia.cmake), not as a library of its own layer.
  "download/media|web ui service library download"
  "app|web ui service danmaku emby library download"
  "widgets|web ui service danmaku emby library download app"
  "programs/cli|web ui service danmaku emby library download app"
  "programs/gui|web ui service danmaku emby library download app widgets")
