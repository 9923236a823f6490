/*
 * Plays a text script against the plug-in and writes each command, callback and result to the
 * transcript. PlayScript loads the plug-in, installs the callbacks, then splits each line into
 * tokens and passes them to Play, which finds the command in a table, checks the token count and
 * runs its handler. Settings, message-box answers and dialog actions are kept in one shared state
 * by earlier lines and used by later plug-in calls, so the order of lines matters. Bad input
 * throws a LineError, which ends the run at that line. Surprises in the plug-in's behaviour only
 * set a flag, which decides the final result.
 */
#include "host/player.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <vector>

#include "config/setup_ids.h"
#include "platform/win32_values.h"
#include "records/events.h"
#include "host/host_backend.h"
#include "host/host_files.h"
#include "host/record_builder.h"
#include "host/resources.h"
#include "host/script_text.h"
#include "host/transcript.h"

HostDialogActionObserver g_hostDialogActionObserver = nullptr;
// Stays null when the backend offers no such switch; the component command then refuses to run.
void (*g_hostSetComponentRegistered)(int registered) = nullptr;

namespace {

struct Answer {
    int id;
    const char* name;
};

// What the player carries from one line to the next.
struct PlayState {
    // All null until HostLoadPlugin fills it, so no command may run before that.
    PluginApi api{};
    std::string settingsPath;
    // Taken from the front, one for each message box, in the order the script queued them.
    std::deque<Answer> answers;
    bool strict = false;
    // Once set it stays set. The script plays on, and PlayScript turns it into PLAY_UNEXPECTED at
    // the end.
    bool unexpected = false;
    // Waiting for the next appsetup, which takes them all.
    std::vector<DialogAction> dialogActions;
    std::map<std::string, std::string> placeholders;  // the options' and those that `fit` made
} play;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cuts its result at 255 characters. Text of unknown length, such as a path, is therefore joined
// on outside the call and not passed as an argument.
std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The answers a script can give a message box, by their script names.
const Answer kAnswers[] = {{kAnswerOk, "ok"}, {kAnswerCancel, "cancel"}, {kAnswerRetry, "retry"}};

const char* AnswerName(int id) {
    for (const Answer& answer : kAnswers)
        if (answer.id == id) return answer.name;
    return "?";
}

// Runs inside a plug-in call, whenever the backend reports a message box. After "answer retry 2",
// three boxes get retry, retry and ok; under "strict on" the third is also marked unexpected. An
// empty queue never stops the script.
int OnMessageBox(const char* caption, const char* text, uint32_t style) {
    int answer = kAnswerOk;  // a box nobody queued an answer for is answered OK
    std::string note;
    if (!play.answers.empty()) {
        answer = play.answers.front().id;
        play.answers.pop_front();
    } else if (play.strict) {
        play.unexpected = true;
        note = " (unexpected)";
    }
    TranscriptLine("  box caption=" + Shown(caption ? caption : "(null)") + " text=" + Shown(text ? text : "(null)") +
                   Format(" style=0x%08X answer=%s", style, AnswerName(answer)) + note);
    return answer;
}

// Called before the action is performed, so a read has no value yet; OnDialogRead writes those
// lines.
void OnDialogAction(const DialogAction& action) {
    switch (action.kind) {
    case ACT_CLICK: TranscriptLine(Format("  dialog click %d", action.id)); break;
    case ACT_TYPE: TranscriptLine(Format("  dialog type %d ", action.id) + Shown(action.text)); break;
    case ACT_ENTER: TranscriptLine("  dialog enter"); break;
    case ACT_ESCAPE: TranscriptLine("  dialog escape"); break;
    case ACT_FILE_ANSWER: TranscriptLine("  dialog file " + Shown(action.text)); break;
    case ACT_FILE_CANCEL: TranscriptLine("  dialog file cancel"); break;
    default: break;  // reads are written with their value
    }
}

// Gets the outcome of a read: check and enabled states come in value, a control's text in text.
void OnDialogRead(const DialogAction& action, int value, const std::string& text) {
    switch (action.kind) {
    case ACT_READ_CHECK: TranscriptLine(Format("  dialog read check %d = %d", action.id, value)); break;
    case ACT_READ_ENABLED: TranscriptLine(Format("  dialog read enabled %d = %d", action.id, value)); break;
    case ACT_READ_TEXT: TranscriptLine(Format("  dialog read text %d = ", action.id) + Shown(text)); break;
    case ACT_FILE_CANCEL:
        // The backend sends -1 when the plug-in opened a file dialog and no answer was waiting. No
        // line of the script asked for this cancel, so it counts as unexpected.
        if (value == -1) {
            play.unexpected = true;
            TranscriptLine("  open-file dialog with no answer queued: cancelled (unexpected)");
        }
        break;
    default: break;
    }
}

struct LineError {
    std::string message;
};

// The way for a handler to reject its line; PlayScript catches it and adds the line number. The
// callbacks that run inside the plug-in do not use it, so no LineError passes through the
// plug-in's frames.
[[noreturn]] void Fail(const std::string& message) {
    throw LineError{message};
}

uint32_t Number(const Token& token) {
    uint32_t value = 0;
    if (!ParseNumber(token.text, &value)) Fail("not a 32-bit number: " + EscapeText(token.text));
    return value;
}

// Names are tried first, then numbers, so a control without a name here can still be reached by
// its number. A misspelt name ends up in Number and is reported as not being a number.
int ControlId(const Token& token) {
    static const struct {
        const char* name;
        int id;
    } names[] = {{"ok", ID_OK},
                 {"cancel", ID_CANCEL},
                 {"docindex", ID_DOC_INDEX},
                 {"imgindex", ID_IMG_INDEX},
                 {"reset0", ID_RESET_0},
                 {"reset1", ID_RESET_1},
                 {"continuous", ID_CONTINUOUS},
                 {"nextlabel", ID_NEXT_LABEL},
                 {"nextnumber", ID_NEXT_NUMBER},
                 {"exportpath", ID_EXPORT_PATH},
                 {"browse", ID_BROWSE}};
    for (const auto& entry : names)
        if (token.text == entry.name) return entry.id;
    return int(Number(token));
}

// Both limits include the command's own token: "dialog click 5" has three.
void Expect(const std::vector<Token>& tokens, size_t least, size_t most, const char* usage) {
    if (tokens.size() < least || tokens.size() > most) Fail(std::string("usage: ") + usage);
}

std::vector<Token> Rest(const std::vector<Token>& tokens, size_t from) {
    // The start is held to the size, so asking for more than there is gives an empty list and not
    // an iterator past the end.
    return std::vector<Token>(tokens.begin() + std::min(from, tokens.size()), tokens.end());
}

// Made afresh for each record, so a settings line changes the records built after it and not those
// before.
RecordDefaults Defaults() {
    return {play.settingsPath, HostOwnerWindow(), HostListBox()};
}

// Turns the builder's false and error text into a LineError, so handlers can go straight on to the
// plug-in call.
void Build(const std::string& kind, const std::vector<Token>& arguments, BuiltRecord* record) {
    std::string error;
    if (!BuildRecord(kind, arguments, Defaults(), record, &error)) Fail(error);
}

void Result(int32_t value) {
    TranscriptLine(Format("= %d", value));
}

// description and label: a poisoned buffer shows how many bytes were written.
void TextResult(int32_t result, const unsigned char* buffer, size_t size) {
    // Ends up one past the last byte that is no longer 0xCC. For "abc" and its NUL that is 4, and
    // bytes written after the NUL raise it further. A 0xCC written at the very end looks the same
    // as an untouched byte.
    size_t written = 0;
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != 0xCC) written = i + 1;
    // strnlen keeps the read inside the buffer when the plug-in wrote no terminator.
    std::string text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), size));
    TranscriptLine(Format("= %d text=", result) + Shown(text) + Format(" written=%u", unsigned(written)));
}

// Checks and queues one action without touching any dialog. The dialog only exists while appsetup
// runs, so these lines must come before it. Mistakes in form are reported here, at the line that
// holds them.
void DialogCommand(const std::vector<Token>& tokens) {
    const std::string& what = tokens[1].text;
    // Only a starting value: each branch below either replaces it or fails.
    DialogAction action{ACT_ENTER, 0, ""};
    if (what == "click") {
        Expect(tokens, 3, 3, "dialog click ID");
        action = {ACT_CLICK, ControlId(tokens[2]), ""};
    } else if (what == "type") {
        Expect(tokens, 4, 4, "dialog type ID \"text\"");
        action = {ACT_TYPE, ControlId(tokens[2]), tokens[3].text};
    } else if (what == "enter") {
        Expect(tokens, 2, 2, "dialog enter");
        action = {ACT_ENTER, 1, ""};
    } else if (what == "escape") {
        Expect(tokens, 2, 2, "dialog escape");
        action = {ACT_ESCAPE, 2, ""};
    } else if (what == "read") {
        Expect(tokens, 4, 4, "dialog read check|enabled|text ID");
        const std::string& kind = tokens[2].text;
        DialogActionKind read = ACT_READ_TEXT;
        if (kind == "check") read = ACT_READ_CHECK;
        else if (kind == "enabled")
            read = ACT_READ_ENABLED;
        else if (kind != "text")
            Fail("dialog read check|enabled|text ID");
        action = {read, ControlId(tokens[3]), ""};
    } else if (what == "file") {
        Expect(tokens, 3, 3, "dialog file \"path\" | dialog file cancel");
        // The quotes decide: a bare cancel cancels the dialog, while "cancel" in quotes is a file
        // of that name.
        if (!tokens[2].quoted && tokens[2].text == "cancel") action = {ACT_FILE_CANCEL, 0, ""};
        else
            action = {ACT_FILE_ANSWER, 0, tokens[2].text};
    } else {
        Fail("unknown dialog action " + what);
    }
    play.dialogActions.push_back(action);
}

void Process(const std::vector<Token>& tokens) {
    uint32_t code = 0;
    bool named = false;
    for (const EventName& event : kEventNames)
        if (tokens[1].text == event.name) code = event.code, named = true;
    // Only a name not in the event table is read as a number. The record is chosen by the code in
    // both cases, so an event given by its number gets the same record as by its name.
    if (!named) code = Number(tokens[1]);
    // Owns the record's bytes and the texts they point to, so it has to stay alive until the
    // plug-in's function has returned.
    BuiltRecord record;
    Build(RecordKindOfCode(code), Rest(tokens, 2), &record);
    Result(play.api.process(code, record.Pointer()));
}

void Dump(const std::string& path) {
    std::string bytes;
    if (!ReadBytes(path, &bytes)) {
        TranscriptLine("  file " + Shown(path) + " missing");
        return;
    }
    // Sizes count the bytes as shown, placeholders' values written back, so that
    // both builds agree although their root paths differ in length.
    bytes = Unplace(bytes);
    TranscriptLine("  file " + Shown(path) + Format(" %u bytes", unsigned(bytes.size())));
    size_t at = 0;
    while (at < bytes.size()) {
        // Each piece keeps its newline, so the transcript shows whether the last line had one.
        // "a\nb" gives two pieces, the first with the newline; an empty file gives only the
        // heading.
        size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        TranscriptLine("  | " + Shown(bytes.substr(at, end - at)));
        at = end;
    }
}

// Names only: a file that the plug-in holds open without sharing cannot be read
// on Windows, so sizes would differ between the builds (the runner's listing,
// made after the run, has them).
void List(const std::string& path) {
    std::vector<TreeEntry> entries;
    if (!ListTree(path, &entries)) {
        TranscriptLine("  folder " + Shown(path) + " missing");
        return;
    }
    TranscriptLine("  folder " + Shown(path) + Format(" %u entries", unsigned(entries.size())));
    for (const TreeEntry& entry : entries)
        TranscriptLine("  | " + Shown(entry.name) + (entry.isFolder ? " folder" : " file"));
}

// The commands, each a handler of the whole line once its count of tokens
// (the command's own included) lies between fewest and most.
void Version(const std::vector<Token>&) {
    Result(play.api.version());
}

// description and label write into a poisoned buffer of 64 bytes.
void DescriptionOrLabel(const std::vector<Token>& tokens) {
    unsigned char buffer[64];
    memset(buffer, 0xCC, sizeof buffer);
    char* text = reinterpret_cast<char*>(buffer);
    // A label without a number asks for index 0. The number is read as unsigned and then cast, so
    // 4294967295 reaches the plug-in as -1.
    int32_t result = tokens[0].text == "description"
                         ? play.api.description(text)
                         : play.api.label(tokens.size() > 1 ? int32_t(Number(tokens[1])) : 0, text);
    TextResult(result, buffer, sizeof buffer);
}

void Mode(const std::vector<Token>& tokens) {
    Result(play.api.mode(int32_t(Number(tokens[1])), Number(tokens[2])));
}

void AppOpen(const std::vector<Token>& tokens) {
    BuiltRecord record;
    Build("appopen", Rest(tokens, 1), &record);
    Result(play.api.appOpen(record.Pointer()));
}

void AppClose(const std::vector<Token>&) {
    play.api.appClose();
    // The function returns nothing, but the line still closes the command in the transcript like
    // any other result.
    TranscriptLine("= (none)");
}

// The order matters: the actions go to the backend before the call, because the dialog runs inside
// it, and the backend's two flags are read after the call but before the queue is replaced, which
// clears them. The result is written last, below the lines the dialog caused.
void AppSetup(const std::vector<Token>& tokens) {
    BuiltRecord record;
    Build("appsetup", Rest(tokens, 1), &record);
    std::vector<DialogAction> actions;
    // Leaves the player's own queue empty, so the check at the end of PlayScript finds only
    // actions that no appsetup followed.
    actions.swap(play.dialogActions);
    HostQueueDialogActions(actions, OnDialogRead);
    int32_t result = play.api.appSetup(record.Pointer());
    if (HostDialogLeftOpen()) {
        play.unexpected = true;
        TranscriptLine("  dialog left open: cancelled with Escape (unexpected)");
    }
    if (HostFileAnswerLeft()) {
        play.unexpected = true;
        TranscriptLine("  dialog file answer taken by no open-file dialog (unexpected)");
    }
    // Drops the used actions so that they cannot drive a dialog in a later call. The reader is
    // kept, so an open-file dialog outside appsetup is still reported.
    HostQueueDialogActions({}, OnDialogRead);
    Result(result);
}

void Display(const std::vector<Token>& tokens) {
    BuiltRecord record;
    Build("display", Rest(tokens, 1), &record);
    // Throws away lines left by earlier commands, so the list below holds only what this call
    // added.
    HostTakeListBoxLines();
    play.api.display(record.Pointer());
    for (const std::string& line : HostTakeListBoxLines()) TranscriptLine("  list " + Shown(line));
    TranscriptLine("= (none)");
}

void BtcValidate(const std::vector<Token>& tokens) {
    BuiltRecord record;
    Build("btcvalidate", Rest(tokens, 1), &record);
    Result(play.api.btcValidate(record.Pointer()));
}

void Settings(const std::vector<Token>& tokens) {
    play.settingsPath = tokens[1].text;
}

void QueueAnswers(const std::vector<Token>& tokens) {
    // A null name marks an answer that was not found in the table.
    Answer answer{0, nullptr};
    for (const Answer& known : kAnswers)
        if (tokens[1].text == known.name) answer = known;
    if (answer.name == nullptr) Fail("answer ok|retry|cancel [COUNT]");
    // Without a count one answer is queued; a count of 0 queues none.
    uint32_t count = tokens.size() > 2 ? Number(tokens[2]) : 1;
    // The limit is for one line; several lines may queue more between them.
    if (count > 1000) Fail("answer: at most 1000 at once");
    for (uint32_t i = 0; i < count; ++i) play.answers.push_back(answer);
}

void Strict(const std::vector<Token>& tokens) {
    if (tokens[1].text != "on" && tokens[1].text != "off") Fail("strict on|off");
    // Affects boxes from here on, and only those that find the answer queue empty.
    play.strict = tokens[1].text == "on";
}

void Environment(const std::vector<Token>& tokens) {
    // Without a value the pointer is null, which is not the same request as an empty value: env
    // NAME "" has three tokens and passes an empty string.
    if (tokens.size() == 3) SetEnvironment(tokens[1].text, &tokens[2].text);
    else
        SetEnvironment(tokens[1].text, nullptr);
}

void MakeFolder(const std::vector<Token>& tokens) {
    if (!MakeFolders(tokens[1].text)) Fail("cannot create folder " + EscapeText(Unplace(tokens[1].text)));
}

void Write(const std::vector<Token>& tokens) {
    if (!WriteBytes(tokens[1].text, tokens[2].text)) Fail("cannot write " + EscapeText(Unplace(tokens[1].text)));
}

void Copy(const std::vector<Token>& tokens) {
    std::string bytes;
    // The source is read in full before the target is written, and a failed read leaves the target
    // untouched.
    if (!ReadBytes(tokens[1].text, &bytes) || !WriteBytes(tokens[2].text, bytes))
        Fail("cannot copy " + EscapeText(Unplace(tokens[1].text)) + " to " + EscapeText(Unplace(tokens[2].text)));
}

void Remove(const std::vector<Token>& tokens) {
    RemoveTree(tokens[1].text);
}
void ReadOnly(const std::vector<Token>& tokens) {
    if (!MakeReadOnly(tokens[1].text)) Fail("cannot make " + EscapeText(Unplace(tokens[1].text)) + " read-only");
}
void Hold(const std::vector<Token>& tokens) {
    // Serves both hold and release; the command's own name tells which.
    const bool held = tokens[0].text == "hold";
    if (!HostHold(tokens[1].text, held))
        Fail(std::string("cannot ") + (held ? "hold " : "let go of ") + EscapeText(Unplace(tokens[1].text)));
}
void DumpFile(const std::vector<Token>& tokens) {
    Dump(tokens[1].text);
}
void ListFolder(const std::vector<Token>& tokens) {
    List(tokens[1].text);
}

void Component(const std::vector<Token>& tokens) {
    if (tokens[1].text != "registered" && tokens[1].text != "unregistered") Fail("component registered|unregistered");
    // The pointer is set by the backend while the plug-in is loaded, so it can be tested only when
    // the command runs.
    if (g_hostSetComponentRegistered == nullptr) Fail("this build cannot unregister the component");
    g_hostSetComponentRegistered(tokens[1].text == "registered");
}

// The figures differ between the builds and from run to run: they go to
// standard error or to a file, never to the transcript.
void Resources(const std::vector<Token>& tokens) {
    std::string figures, error;
    if (!HostResourceFigures(&figures, &error)) Fail("resources: " + error);
    if (tokens.size() == 1) {
        fprintf(stderr, "capture-host: resources %s\n", figures.c_str());
        return;
    }
    std::string bytes;
    // A file that cannot be read counts as empty, so the first use creates it and each later one
    // adds a line below the earlier figures.
    if (!ReadBytes(tokens[1].text, &bytes)) bytes.clear();
    if (!WriteBytes(tokens[1].text, bytes + "resources " + figures + "\n"))
        Fail("cannot write " + EscapeText(Unplace(tokens[1].text)));
}

void Echo(const std::vector<Token>& tokens) {
    std::string text;
    // Tokens are joined by single spaces, whatever spacing the script had between them.
    for (size_t i = 1; i < tokens.size(); ++i) text += (i > 1 ? " " : "") + tokens[i].text;
    TranscriptLine("  " + EscapeText(Unplace(text)));
}

// A run of 'x' that brings PREFIX to exactly LENGTH characters, whatever the
// length of the root: the same edge in both builds.
void Fit(const std::vector<Token>& tokens) {
    const std::string& name = tokens[1].text;
    const uint32_t length = Number(tokens[2]);
    const std::string& prefix = tokens[3].text;
    if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        Fail("fit: NAME is upper-case letters, digits and _");
    // An equal length is refused too, since no character would be left to add. With a prefix of 20
    // characters and LENGTH 259 the value is 239 times 'x', and the prefix followed by the
    // placeholder has exactly 259.
    if (length <= prefix.size() || length > 4096)
        Fail(Format("fit: PREFIX has %u characters, LENGTH must be more and at most 4096", unsigned(prefix.size())));
    // Using a name again replaces its value. This line is already split into tokens, so the new
    // value holds from the next line on.
    play.placeholders[name] = std::string(length - prefix.size(), 'x');
    // The transcript is handed the full set, the options' placeholders included, and not just the
    // new one.
    std::vector<std::pair<std::string, std::string>> values(play.placeholders.begin(), play.placeholders.end());
    TranscriptSetPlaceholders(values);
}

// Play checks the token count against fewest and most before calling run. Handlers rely on this
// when they index tokens without a test, so lowering fewest in a row means checking its handler.
struct Command {
    const char* name;
    size_t fewest;  // tokens, the command's own included
    size_t most;
    const char* usage;
    void (*run)(const std::vector<Token>& tokens);
};

constexpr size_t kAny = SIZE_MAX;
// The record commands take any key=value pairs: the record builder checks them.
const Command kCommands[] = {
    {"version", 1, 1, "version", Version},
    {"description", 1, 1, "description | label [N]", DescriptionOrLabel},
    {"label", 1, 2, "description | label [N]", DescriptionOrLabel},
    {"mode", 3, 3, "mode MODE FLAGS", Mode},
    {"appopen", 1, kAny, "", AppOpen},
    {"appclose", 1, 1, "appclose", AppClose},
    {"appsetup", 1, kAny, "", AppSetup},
    {"display", 1, kAny, "", Display},
    {"btcvalidate", 1, kAny, "", BtcValidate},
    {"process", 2, 1000, "process EVENT|CODE [key=value ...]", Process},
    {"settings", 2, 2, "settings PATH", Settings},
    {"answer", 2, 3, "answer ok|retry|cancel [COUNT]", QueueAnswers},
    {"strict", 2, 2, "strict on|off", Strict},
    {"dialog", 2, 4, "dialog click|type|enter|escape|read|file ...", DialogCommand},
    {"env", 2, 3, "env NAME [\"value\"]", Environment},
    {"mkdir", 2, 2, "mkdir PATH", MakeFolder},
    {"write", 3, 3, "write PATH \"bytes\"", Write},
    {"copy", 3, 3, "copy FROM TO", Copy},
    {"remove", 2, 2, "remove PATH", Remove},
    {"readonly", 2, 2, "readonly PATH", ReadOnly},
    {"hold", 2, 2, "hold PATH", Hold},
    {"release", 2, 2, "release PATH", Hold},
    {"dump", 2, 2, "dump PATH", DumpFile},
    {"list", 2, 2, "list PATH", ListFolder},
    {"component", 2, 2, "component registered|unregistered", Component},
    {"resources", 1, 2, "resources [PATH]", Resources},
    {"fit", 4, 4, "fit NAME LENGTH \"PREFIX\"", Fit},
    {"echo", 1, kAny, "", Echo},
};

// Needs at least one token; PlayScript skips lines that have none.
void Play(const std::vector<Token>& tokens) {
    const std::string& name = tokens[0].text;
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        Expect(tokens, command.fewest, command.most, command.usage);
        command.run(tokens);
        return;
    }
    Fail("unknown command " + EscapeText(name));
}

// Used for the echo in the transcript. Removing '\r' matters because the script is opened in
// binary mode, where Windows line ends keep it.
std::string Trimmed(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

// A script error ends the run at once and outranks anything unexpected seen before it. PLAY_DONE
// means that all lines ran, nothing unexpected happened and no queue was left over.
int PlayScript(const std::string& scriptPath, const PlayerOptions& options) {
    std::ifstream script(scriptPath, std::ios::binary);
    if (!script) {
        fprintf(stderr, "capture-host: cannot read %s\n", scriptPath.c_str());
        return PLAY_SCRIPT_ERROR;
    }
    std::string loadError;
    if (!HostLoadPlugin(options.pluginPath.c_str(), &play.api, &loadError)) {
        fprintf(stderr, "capture-host: %s\n", loadError.c_str());
        TranscriptLine("! cannot load the plug-in: " + EscapeText(loadError));
        return PLAY_SCRIPT_ERROR;
    }
    // Must be in place before the first line, because Tokenize looks placeholders up here.
    play.placeholders = options.placeholders;
    HostSetBoxObserver(OnMessageBox);
    g_hostDialogActionObserver = OnDialogAction;

    std::string line;
    int lineNumber = 0;
    while (std::getline(script, line)) {
        // Counts blank lines as well, so the number in an error message matches the script.
        ++lineNumber;
        std::vector<Token> tokens;
        std::string error;
        bool ok = Tokenize(line, play.placeholders, &tokens, &error);
        if (ok && tokens.empty()) continue;
        if (ok) {
            // Written before the command runs, so that boxes, dialog lines and results appear
            // below it. A line that cannot be split into tokens is not echoed; only its error is.
            TranscriptLine("> " + Trimmed(line));
            try {
                Play(tokens);
            } catch (const LineError& failure) {
                ok = false;
                error = failure.message;
            }
        }
        // Errors from the tokenizer and from a handler meet here and are reported alike, in the
        // transcript and on standard error.
        if (!ok) {
            TranscriptLine(Format("! script error at line %d: ", lineNumber) + error);
            fprintf(stderr, "%s:%d: %s\n", scriptPath.c_str(), lineNumber, error.c_str());
            return PLAY_SCRIPT_ERROR;
        }
    }
    // Leftover actions mean that the script lacks an appsetup, which is the script's own mistake.
    // Leftover answers, below, may mean that the plug-in showed fewer boxes than expected, so they
    // count as unexpected instead.
    if (!play.dialogActions.empty()) {
        TranscriptLine(Format("! %u dialog actions queued for no appsetup", unsigned(play.dialogActions.size())));
        return PLAY_SCRIPT_ERROR;
    }
    if (!play.answers.empty()) {
        TranscriptLine(Format("! %u queued answers were not used", unsigned(play.answers.size())));
        play.unexpected = true;
    }
    return play.unexpected ? PLAY_UNEXPECTED : PLAY_DONE;
}
