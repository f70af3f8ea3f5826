#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the data generators need.
# Idempotent: it does nothing but a quick check when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev          # libFuzzer targets
  zlib1g-dev                        # reference inflate for tests and the benchmark only
  qpdf                              # makes and checks test fixtures
  mupdf-tools libtiff-tools libjpeg-turbo-progs   # fax and JPEG fixtures and oracles (with python3-pil)
  libtiff-dev libjpeg62-turbo-dev   # page images: headers of libtiff.so.6 and libjpeg.so.62, loaded at run time; reference decoders of the codec tests and benchmarks
  jbig2dec libjbig2dec0-dev         # JBIG2 oracle; jbig2dec's library serves the JBIG2 benchmark only
  python3 python3-fonttools python3-reportlab fonts-urw-base35 unicode-data   # data-table generators; urw-base35: display fonts
  python3-pypdf                     # rewrites fixtures' contents for MuPDF's reference drawings
  t1utils                           # t1disasm: disassembles the Type 1 fonts the converters write
  fonts-dejavu-core                 # source of the font fixtures (tests/data/fonts)
  libfreetype-dev                   # glyph rendering of page images
  fonts-wqy-microhei                # display font of Chinese, Japanese and Korean text
  libicu-dev                        # Unicode properties and the bidirectional algorithm of text layout
  fonts-noto-core fonts-noto-cjk fonts-ipafont fonts-thai-tlwg fonts-sil-ezra   # fonts of the script fixtures; the readers' checks must hold with them installed
  libcairo2-dev libpng-dev          # pictures: drawing canvas, PNG reading and writing
  python3-pil                       # reads written PNG files back in the picture tests
  abiword pandoc                    # RTF readers that check the Word output
  gnumeric                          # ssconvert, the workbook reader that checks the Excel output
  locales                           # locale sources: a decimal-comma locale for number tests
  libopenjp2-tools                  # JPEG 2000 fixtures (opj_compress) and their oracle (opj_decompress)
  libopenjp2-7-dev                  # reference JPEG 2000 decoder of the benchmark only
  time                              # GNU time: peak memory in the graphics-pass benchmark
  valgrind                          # callgrind: instruction counts of the object-stream benchmark
  zip                               # packs the Office packages (needed at run time too)
  calligrastage                     # PowerPoint reader (calligraconverter) that checks the pptx output
  chromium                          # headless browser that reads the web-site output back
  psutils                           # psselect, extractres: DSC checks of the PostScript output (never Ghostscript)
  qt6-base-dev                      # the desktop window (Qt 6 Widgets)
  qt6-qpa-plugins                   # Qt's platform plugins (offscreen for the window tests, xcb)
  qt6-image-formats-plugins         # ICNS images (the application icon)
  xvfb xauth                        # an X server for the window screenshots
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
