// zolkavra-screens: the screens gallery (see docs/SCREENS.md).
#include "screens/Gallery.h"

int main(int argc, char** argv) { return zolkavra::screens::Gallery::main(argc, argv); }
