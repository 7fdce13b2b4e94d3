// Program entry: runs the main dialog modally. The command line is not read;
// the exit code is the value the dialog ends with.
#include <windows.h>

#include "diary/diary.h"
#include "ui/ids.h"
#include "ui/main_dialog_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    main_dialog.instance = instance;
    // The W entry makes a Unicode dialog, so the wide texts of text_win show
    // right under any code page.
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_DIALOG), nullptr,
                                     main_dialog_proc, 0);
    // The recorder thread never ends on its own. Closing the diary waits for
    // an append it may be making (it holds diary_lock for it) and stops any
    // further one, so the process never ends in the middle of a row; then end
    // the process here rather than run static destructors beside the thread.
    close_diary();
    ExitProcess(static_cast<UINT>(result));
}
