// The setup dialog as an in-memory model of its controls, driven by a
// registered DialogDriver that acts as the user, and the open-file request.
#include <cstring>
#include <string>
#include <vector>

#include "posix/posix_host.h"
#include "backend.h"
#include "platform/win32_values.h"
#include "rules/dialog_number.h"
#include "text/format.h"

namespace {

enum ControlKind { AUTO_CHECK, AUTO_RADIO, LABEL, EDIT, BUTTON };

struct Control {
    int id;
    ControlKind kind;
    int enabled;
    int check;
    std::string text;
};

struct DialogModel {
    DialogProcedure procedure;
    std::vector<Control> controls;
    int ended;
    intptr_t endValue;
};

DialogDriver dialogDriver = nullptr;
OpenFileAnswerer openFileAnswerer = nullptr;

DialogModel* Model(DialogHandle dialog) {
    return static_cast<DialogModel*>(dialog);
}

Control* Find(DialogHandle dialog, int id) {
    DialogModel* model = Model(dialog);
    if (!model) return nullptr;
    for (Control& control : model->controls)
        if (control.id == id) return &control;
    return nullptr;
}

// The model of a template's controls; those without an id cannot be reached
// and are left out. The styles say which buttons check themselves and which
// controls start disabled.
std::vector<Control> ModelControls(const DialogTemplate& dialog) {
    std::vector<Control> controls;
    for (uint32_t i = 0; i < dialog.count; ++i) {
        const DialogControl& c = dialog.controls[i];
        if (c.id == -1) continue;
        ControlKind kind = BUTTON;
        if (c.atom == CONTROL_EDIT) kind = EDIT;
        else if (c.atom == CONTROL_STATIC)
            kind = LABEL;
        else if ((c.style & kButtonKind) == kButtonAutoCheckBox)
            kind = AUTO_CHECK;
        else if ((c.style & kButtonKind) == kButtonAutoRadio)
            kind = AUTO_RADIO;
        controls.push_back({c.id, kind, (c.style & kStyleDisabled) ? 0 : 1, 0, c.text ? c.text : ""});
    }
    return controls;
}

}  // namespace

void PosixSetDialogDriver(DialogDriver driver) {
    dialogDriver = driver;
}
void PosixSetOpenFileAnswerer(OpenFileAnswerer answerer) {
    openFileAnswerer = answerer;
}

// The model is made from the template's controls; a template without any
// cannot be created and gives -1. When the driver is done and the dialog is
// still open, the Cancel command is sent as the Escape key would send it. The
// automatic radio buttons of a template are one group.
intptr_t posix::runDialog(void* /*module*/, const DialogTemplate* dialogTemplate, WindowHandle /*owner*/,
                          DialogProcedure procedure, intptr_t parameter) {
    if (!dialogTemplate || !dialogTemplate->controls || dialogTemplate->count == 0 || !procedure) return -1;
    DialogModel model{procedure, ModelControls(*dialogTemplate), 0, 0};
    DialogHandle dialog = &model;
    procedure(dialog, DIALOG_INIT, 0, parameter);
    if (!model.ended && dialogDriver) dialogDriver(dialog);
    if (!model.ended) procedure(dialog, DIALOG_COMMAND, kAnswerCancel, 0);
    // A procedure that ignores Cancel would leave a real dialog open forever;
    // here it ends as cancelled.
    return model.ended ? model.endValue : kAnswerCancel;
}

void posix::endDialog(DialogHandle dialog, intptr_t value) {
    DialogModel* model = Model(dialog);
    if (!model || model->ended) return;
    model->ended = 1;
    model->endValue = value;
}

void posix::setCheck(DialogHandle dialog, int id, int state) {
    if (Control* control = Find(dialog, id)) control->check = state;
}

int posix::getCheck(DialogHandle dialog, int id) {
    Control* control = Find(dialog, id);
    return control ? control->check : 0;
}

void posix::setItemUnsigned(DialogHandle dialog, int id, uint32_t value) {
    char text[16];
    FormatText(text, sizeof text, "%u", value);
    posix::setItemText(dialog, id, text);
}

// GetDlgItemInt, unsigned, by the platform's rule (rules/dialog_number.h).
uint32_t posix::getItemUnsigned(DialogHandle dialog, int id, int* translated) {
    if (translated) *translated = 0;
    Control* control = Find(dialog, id);
    if (!control) return 0;
    return DialogTextToUnsigned(control->text.c_str(), translated);
}

void posix::setItemText(DialogHandle dialog, int id, const char* text) {
    if (Control* control = Find(dialog, id)) control->text = text ? text : "";
}

// GetDlgItemTextA: at most size - 1 characters and a NUL; returns their count.
uint32_t posix::getItemText(DialogHandle dialog, int id, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    Control* control = Find(dialog, id);
    size_t length = control ? control->text.size() : 0;
    if (length > size - 1) length = size - 1;
    if (length) std::memcpy(buffer, control->text.data(), length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

void posix::enableItem(DialogHandle dialog, int id, int enable) {
    if (Control* control = Find(dialog, id)) control->enabled = enable ? 1 : 0;
}

// A disabled control, a label and an edit send nothing. An automatic check box
// toggles, an automatic radio button checks itself and clears the rest of its
// group, and then the command goes to the procedure.
void PosixDialogClick(DialogHandle dialog, int id) {
    DialogModel* model = Model(dialog);
    Control* control = Find(dialog, id);
    if (!model || model->ended || !control || !control->enabled) return;
    if (control->kind == LABEL || control->kind == EDIT) return;
    if (control->kind == AUTO_CHECK) control->check = control->check ? 0 : 1;
    if (control->kind == AUTO_RADIO) {
        for (Control& other : model->controls)
            if (other.kind == AUTO_RADIO) other.check = 0;
        control->check = 1;
    }
    model->procedure(dialog, DIALOG_COMMAND, static_cast<uintptr_t>(id), 0);
}

// Sets the text as WM_SETTEXT does: a disabled control takes it too.
void PosixDialogType(DialogHandle dialog, int id, const char* text) {
    DialogModel* model = Model(dialog);
    Control* control = Find(dialog, id);
    if (!model || model->ended || !control) return;
    control->text = text ? text : "";
}

int PosixDialogIsEnabled(DialogHandle dialog, int id) {
    Control* control = Find(dialog, id);
    return control ? control->enabled : 0;
}


const char* PosixDialogGetText(DialogHandle dialog, int id) {
    Control* control = Find(dialog, id);
    return control ? control->text.c_str() : nullptr;
}

int PosixDialogHasEnded(DialogHandle dialog) {
    DialogModel* model = Model(dialog);
    return model ? model->ended : 1;
}

// The answerer fills a roomy copy of the request; a path that does not fit the
// caller's buffer fails as on the platform (FNERR_BUFFERTOOSMALL), with the size
// it needs in the buffer's first two bytes.
int posix::getOpenFileName(OpenFileRequest* request) {
    if (!request || !request->file || request->fileSize == 0 || !openFileAnswerer) return 0;
    std::vector<char> file(32768, '\0'), title(32768, '\0');
    size_t initial = strnlen(request->file, request->fileSize - 1);
    std::memcpy(file.data(), request->file, initial);
    OpenFileRequest copy = *request;
    copy.file = file.data();
    copy.fileSize = static_cast<uint32_t>(file.size() - 1);
    copy.fileTitle = title.data();
    copy.fileTitleSize = static_cast<uint32_t>(title.size() - 1);
    if (!openFileAnswerer(&copy)) return 0;
    size_t length = strnlen(file.data(), file.size());
    if (length == 0) return 0;
    if (length + 1 > request->fileSize) {
        if (request->fileSize >= 2) {
            uint32_t needed = static_cast<uint32_t>(length + 1);
            request->file[0] = static_cast<char>(needed & 0xFF);
            request->file[1] = static_cast<char>((needed >> 8) & 0xFF);
        }
        return 0;
    }
    std::memcpy(request->file, file.data(), length + 1);
    if (request->fileTitle && request->fileTitleSize) {
        const char* name = file.data();
        for (const char* p = file.data(); *p; ++p)
            if (*p == '\\' || *p == '/') name = p + 1;
        size_t n = std::strlen(name);
        if (n + 1 <= request->fileTitleSize) std::memcpy(request->fileTitle, name, n + 1);
        else
            request->fileTitle[0] = '\0';
    }
    return 1;
}
