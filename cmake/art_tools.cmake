# The programs that render the launcher art and icon from the logo's vector
# source: rsvg-convert draws the PNGs, ImageMagick gives the art the alpha
# channel that cairo leaves out of an opaque picture, and icotool packs the
# icon images into app.ico. The top-level CMakeLists includes this file and
# calls quillmar_find_art_tools(), which sets QUILLMAR_RSVG_CONVERT,
# QUILLMAR_IMAGEMAGICK and QUILLMAR_ICOTOOL or refuses to configure, naming
# each missing program; `cmake -P cmake/art_tools.cmake` looks on its own.
function(quillmar_find_art_tools)
  find_program(QUILLMAR_RSVG_CONVERT rsvg-convert)
  if(CMAKE_HOST_WIN32)
    # Windows has a convert.exe of its own, for file systems.
    find_program(QUILLMAR_IMAGEMAGICK magick)
  else()
    # Debian's own name for ImageMagick 6's convert first: a plain "convert"
    # earlier on PATH may be some other program's wrapper.
    find_program(QUILLMAR_IMAGEMAGICK NAMES magick convert-im6.q16 convert)
  endif()
  find_program(QUILLMAR_ICOTOOL icotool)

  set(missing)
  if(NOT QUILLMAR_RSVG_CONVERT)
    string(APPEND missing "\n  rsvg-convert, from librsvg (Debian package librsvg2-bin)")
  endif()
  if(NOT QUILLMAR_IMAGEMAGICK)
    string(APPEND missing "\n  magick or convert, from ImageMagick (Debian package imagemagick)")
  endif()
  if(NOT QUILLMAR_ICOTOOL)
    string(APPEND missing "\n  icotool, from icoutils (Debian package icoutils)")
  endif()
  if(missing)
    message(FATAL_ERROR "The launcher art and icon are rendered from launcher/resources/logo.svg at build "
                        "time, and these programs were not found on PATH:${missing}\n"
                        "tools/setup.sh installs them on Debian.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_find_art_tools()
endif()
