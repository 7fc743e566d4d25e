// MPRIS: a D-Bus client on a private session bus drives the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

// Runs a shell command and returns all it printed, read in pieces until the command closes its
// output. The exit status isn't passed on, so callers judge by the text.
std::string Output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

// A session bus of the test's own, gone with the object.
class PrivateBus {
public:
    PrivateBus() {
        // With --fork the command returns once the daemon is in the background, and its output is
        // the address on one line and the process id on the next.
        const std::string out = Output("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        const auto newline = out.find('\n');
        address_ = out.substr(0, newline);
        // With no output at all, find() gives npos and npos + 1 wraps to 0, so the address is
        // empty and the id is 0.
        pid_ = std::atoi(out.c_str() + newline + 1);
    }
    ~PrivateBus() {
        // Process id 0 would mean the test's own process group, so a bus that never started must
        // not be signalled.
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    // A copy would end the same daemon a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }
    // dbus-send to Sorvel's player object; its reply.
    std::string Send(const std::string& call) const {
        // The call waits for the reply, so a later property read comes after the command was
        // answered. Error output is merged in and shows up in the text that a failed check prints.
        return Output("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                      "' dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sorvel "
                      "/org/mpris/MediaPlayer2 " +
                      call + " 2>&1");
    }
    std::string Property(const std::string& interface, const std::string& name) const {
        return Send("org.freedesktop.DBus.Properties.Get string:" + interface + " string:" + name);
    }
    bool HasName(const std::string& name) const {
        // The quotes are part of the search, so a longer name that merely starts with this one
        // doesn't match.
        return Output("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                      "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                      "org.freedesktop.DBus.ListNames")
                   .find("\"" + name + "\"") != std::string::npos;
    }

private:
    std::string address_;
    pid_t pid_ = 0;
};

bool Running(pid_t pid) {
    // Signal 0 delivers nothing and just tests whether the process exists.
    return kill(pid, 0) == 0;
}

// Polls `done` up to `patience` tenths of a second: a safety net for a
// process starting or ending, not a measurement.
template <class Done>
bool WaitFor(Done done, int patience = 150) {
    // The default of 150 rounds of 0.1 s gives about 15 seconds, with one last look after the
    // final sleep.
    for (int i = 0; i < patience; ++i) {
        if (done()) return true;
        usleep(100'000);
    }
    return done();
}

// Starts the program on the bus with `file`, in its own settings folder; its pid.
pid_t StartSorvel(const PrivateBus& bus, const TempDir& home, const std::string& file) {
    // The program's output goes to /dev/null because it would otherwise hold the pipe open, and
    // Output() would wait until the program ended. That leaves the id from "echo $!" as the sole
    // text. The offscreen and dummy drivers let it run without a display or a sound device.
    const std::string start =
        "DBUS_SESSION_BUS_ADDRESS='" + bus.Address() + "' SORVEL_HOME='" + home.Path().string() +
        "' QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + SORVEL_APP_PATH +
        "' '" + file + "' >/dev/null 2>&1 & echo $!";
    return std::atoi(Output(start).c_str());
}

TEST(Mpris, AClientSeesWhatPlaysAndPausesResumesAndStepsSongs) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const TempDir home;
    const pid_t pid = StartSorvel(bus, home, FixturePath("song_select.nsf"));
    ASSERT_GT(pid, 0);
    // Owning the name on the bus is the sign that the program is ready for calls; a process id
    // alone doesn't show that.
    ASSERT_TRUE(WaitFor([&] { return bus.HasName("org.mpris.MediaPlayer2.sorvel"); }));

    const std::string player = "org.mpris.MediaPlayer2.Player";
    EXPECT_NE(bus.Property("org.mpris.MediaPlayer2", "Identity").find("\"Sorvel\""), std::string::npos);
    const std::string metadata = bus.Property(player, "Metadata");
    EXPECT_NE(metadata.find("string \"Song Select\""), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("string \"Sorvel tests\""), std::string::npos) << metadata;
    // The match spans the line break and the exact indentation of dbus-send's reply, which ties
    // the 2 to the track number and not to some other integer.
    EXPECT_NE(metadata.find("\"xesam:trackNumber\"\n            variant                int32 2"),
              std::string::npos)
        << metadata;
    EXPECT_NE(bus.Property(player, "PlaybackStatus").find("\"Playing\""), std::string::npos);

    // The file starts at song 2: Next leads to 3, and two Previous calls lead through 2 to 1.
    bus.Send(player + ".Next");
    EXPECT_NE(bus.Property(player, "Metadata").find("int32 3"), std::string::npos);
    bus.Send(player + ".Previous");
    bus.Send(player + ".Previous");
    EXPECT_NE(bus.Property(player, "Metadata").find("int32 1"), std::string::npos);

    bus.Send(player + ".Pause");
    EXPECT_NE(bus.Property(player, "PlaybackStatus").find("\"Paused\""), std::string::npos);
    // PlayPause is a toggle, so it resumes here only because Pause came just before.
    bus.Send(player + ".PlayPause");
    EXPECT_NE(bus.Property(player, "PlaybackStatus").find("\"Playing\""), std::string::npos);
    // The position moves on with playback, so only its type is checked.
    EXPECT_NE(bus.Property(player, "Position").find("int64 "), std::string::npos);

    // Quit ends the program the normal way.
    bus.Send("org.mpris.MediaPlayer2.Quit");
    EXPECT_TRUE(WaitFor([&] { return !Running(pid); }));
    // A program that ignored Quit is ended by force, so it doesn't outlive the test.
    if (Running(pid)) kill(pid, SIGKILL);
}

// [Play] UNTIL_SILENCE ends a single file's silent song: the next one plays.
TEST(Mpris, UntilSilenceInTheSettingsGoesOnToTheNextSong) {
    const PrivateBus bus;
    const TempDir home;
    // The settings must be in the home folder before the program starts with that folder as
    // SORVEL_HOME.
    WriteText(home / "sorvel.ini", "[Play]\nUNTIL_SILENCE=1\n");
    const pid_t pid = StartSorvel(bus, home, FixturePath("song_select.nsf"));  // every song is silent
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return bus.HasName("org.mpris.MediaPlayer2.sorvel"); }));
    const std::string player = "org.mpris.MediaPlayer2.Player";
    // Nobody sends Next here: the step from song 2 to 3 has to come from the silence rule, and it
    // takes a while, so the property is polled.
    EXPECT_TRUE(
        WaitFor([&] { return bus.Property(player, "Metadata").find("int32 3") != std::string::npos; }));
    bus.Send("org.mpris.MediaPlayer2.Quit");
    EXPECT_TRUE(WaitFor([&] { return !Running(pid); }));
    if (Running(pid)) kill(pid, SIGKILL);
}

}  // namespace
