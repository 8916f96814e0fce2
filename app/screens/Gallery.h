#pragma once
// The screens gallery program: draws every scene (or those asked for) in each language
// into PNG files, one child process per scene and language, several at a time.
namespace zolkavra::screens {

class Gallery {
public:
    // The program's main: 0 when every screen was written, 1 when one failed, 2 for a
    // bad command line.
    static int main(int argc, char** argv);
};

}  // namespace zolkavra::screens
