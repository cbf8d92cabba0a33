// The launcher's resource ids, defined once for launcher.rc and the code that
// loads the resources. Plain defines for the resource compiler.
#pragma once

#define QUILLMAR_ICON_ID 101  // the icon group made from icon_small.svg
#define QUILLMAR_ART_ID 102   // RCDATA: the logo art as PNG
