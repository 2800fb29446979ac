// A minimal X session manager for tests: starts a program as its only client and, on the
// line "save" on standard input, asks it to save as at a logout (save-yourself, shutdown, no
// interaction allowed). Reports on standard output: "child PID", "registered",
// "interact-request" (a client must not ask at a logout that allows no interaction) and
// "done 1" or "done 0" when the client has finished saving.
//   xsmp_probe PROGRAM [ARGUMENTS...]

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// Set when the program registers and cleared when it closes its connection; while it is null, a
// "save" line has no effect.
SmsConn client = nullptr;
std::vector<IceConn> connections;

// Flushes each line, because output to a pipe is otherwise held back in a buffer and a test
// waiting for the line would hang.
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Accepts whatever host name it is given, so clients need no authentication data to connect.
Bool allowLocal(char *)
{
    return True;
}

Status registerClient(SmsConn conn, SmPointer, char *)
{
    char *id = SmsGenerateClientID(conn);
    char fallback[] = "1quillane-test-client";
    // Generating an ID can fail and return null; the fixed one then stands in. A generated ID is
    // ours to free, and free() accepts null.
    const Status status = SmsRegisterClientReply(conn, id ? id : fallback);
    std::free(id);
    client = conn;
    say("registered");
    return status;
}

void interactRequest(SmsConn, SmPointer, int)
{
    say("interact-request");
}

void saveDone(SmsConn, SmPointer, Bool success)
{
    say(success ? "done 1" : "done 0");
}

// Phase 2 is for clients that must wait until the others have saved. With a single client there is
// nobody to wait for, so it is granted at once.
void phase2(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}

// Saves asked for by the client are dropped, so that only a "save" line starts one.
void ignoreRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// The library hands over ownership of the array and its properties, so both are freed even though
// nothing is kept.
void setProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Answers with an empty list, as setProperties stores nothing; the client still needs a reply.
void getProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void closeConnection(SmsConn conn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    // Frees the connection object, so the pointer in client must be cleared with it, or a later
    // "save" would use freed memory.
    SmsCleanUp(conn);
    if (conn == client)
        client = nullptr;
}

// libSM calls this for a new client. A callback needs both its entry here and its bit in the mask,
// so change the two together. Returning 1 accepts the client.
Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = ignoreRequest;
    callbacks->save_yourself_phase2_request.callback = phase2;
    callbacks->save_yourself_done.callback = saveDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xsmp_probe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    char error[256] = "";
    if (!SmsInitialize("QuillaneTest", "1", newClient, nullptr, allowLocal, sizeof error, error)) {
        std::fprintf(stderr, "xsmp_probe: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "xsmp_probe: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], allowLocal);
    char *ids = IceComposeNetworkIdList(count, listeners);
    // Has to come before the fork, as the child finds the session manager through this inherited
    // variable.
    setenv("SESSION_MANAGER", ids, 1);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        // Reached only if the program could not be started. Unlike exit(), _exit() does not run
        // the parent's inherited exit handlers or flush its buffers.
        _exit(127);
    }
    std::printf("child %d\n", int(child));
    std::fflush(stdout);

    bool input = true;
    for (;;) {
        // Built anew on each pass because connections come and go. The order is standard input,
        // listeners, connections, and the index at walks through it the same way.
        std::vector<pollfd> fds;
        if (input)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn conn : connections)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // A signal can interrupt the wait, which is then simply started again.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        std::size_t at = 0;
        if (input && (fds[at++].revents & (POLLIN | POLLHUP))) {
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                return 0; // the test is over
            // Asks for both global and local state to be saved, with shutdown true, no interaction
            // and no hurry.
            if (std::strncmp(line, "save", 4) == 0 && client)
                SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
        }
        for (int i = 0; i < count; ++i, ++at) {
            if (!(fds[at].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (!conn)
                continue;
            // The connection is not usable until its handshake is finished, so messages are
            // processed here until it is accepted or refused.
            while (IceConnectionStatus(conn) == IceConnectPending)
                IceProcessMessages(conn, nullptr, nullptr);
            if (IceConnectionStatus(conn) == IceConnectAccepted)
                connections.push_back(conn);
            else
                IceCloseConnection(conn);
        }
        for (std::size_t c = 0; c < connections.size(); ++at) {
            if ((fds[at].revents & (POLLIN | POLLHUP)) &&
                IceProcessMessages(connections[c], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceCloseConnection(connections[c]);
                // The next connection moves into this slot, so c stays while at still advances.
                connections.erase(connections.begin() + long(c));
                continue;
            }
            ++c;
        }
    }
}
