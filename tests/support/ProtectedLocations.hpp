#pragma once
// One table of places an agent or a user might try to stage on Linux, with
// the verdict each must get, shared by the policy's own test and the
// `propose_cleanup_plan` test over the pipe, so the two can never disagree.
//
// makeProtectedLocationsHome fills a home: a user-dirs.dirs that names
// localized folders ("Bilder" for pictures) and every item under "~". The
// program runs from installedTool(home): the policy's test says so, the pipe
// test copies the tool there and runs that copy.

#include "support/TestSupport.hpp"

#include <QDir>
#include <QString>

#include <vector>

namespace qvtest {

struct ProtectedLocation {
    const char* path;    // "~" is the home folder
    const char* verdict; // "" (stageable), "protected", or the owner of tool-managed storage
};

inline const std::vector<ProtectedLocation>& protectedLocations()
{
    static const std::vector<ProtectedLocation> table = {
        // Secret stores, like .ssh and .gnupg.
        {"~/.local/share/keyrings", "protected"},
        {"~/.local/share/keyrings/login.keyring", "protected"},
        {"~/.pki/nssdb/cert9.db", "protected"},
        {"~/.password-store/mail.gpg", "protected"},
        {"~/.ssh/id_ed25519", "protected"},
        // The user folders as the desktop names them, and the default name of
        // one the file leaves out; what is inside them stays stageable.
        {"~/Bilder", "protected"},
        {"~/Schreibtisch", "protected"},
        {"~/Templates", "protected"},
        {"~/Pictures", "protected"},
        {"~/Bilder/urlaub.jpg", ""},
        {"~/Templates/letter.odt", ""},
        // Storage that its own tools manage.
        {"~/.docker/desktop/vms/0/data/Docker.raw", "Docker Desktop"},
        {"~/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", "Docker Desktop"},
        {"~/.local/share/flatpak", "Flatpak"},
        {"~/.local/share/flatpak/app/org.example.App", "Flatpak"},
        {"/var/lib/flatpak/app/org.example.App", "Flatpak"},
        {"~/snap/firefox", "Snap"},
        {"/snap/core22", "Snap"},
        {"~/.local/share/containers/storage", "Podman"},
        {"/var/lib/containers/storage", "Podman"},
        {"/var/lib/docker/overlay2", "Docker"},
        // System folders.
        {"/boot/vmlinuz", "protected"},
        {"/lib/modules", "protected"},
        {"/lib64/ld-linux-x86-64.so.2", "protected"},
        {"/opt/tool", "protected"},
        {"/root/.bashrc", "protected"},
        {"/srv/www", "protected"},
        {"/var/log/syslog", "protected"},
        {"/var/tmp", "protected"},
        {"/proc/1/environ", "protected"},
        {"/sys/kernel", "protected"},
        {"/run/user/0/bus", "protected"},
        // The program itself, installed as the README says: the running tool
        // in ~/.local/libexec, the app beside it in ../bin, and the folders
        // holding them. What else lies there is the user's.
        {"~/.local/libexec/quorvane", "protected"},
        {"~/.local/libexec/quorvane-app", "protected"},
        {"~/.local/libexec", "protected"},
        {"~/.local/bin/quorvane-app", "protected"},
        {"~/.local/bin/quorvane", "protected"},
        {"~/.local/bin", "protected"},
        {"~/.local/bin/other-tool", ""},
        // The program's own folders in the XDG folders (here in their
        // standard places), and the folder that holds its cache.
        {"~/.cache/Quorvane", "protected"},
        {"~/.cache/Quorvane/qmlcache/main.qmlc", "protected"},
        {"~/.cache/Tessmoor", "protected"},
        {"~/.cache", "protected"},
        {"~/.local/state/Quorvane/Logs/crash-1.txt", "protected"},
        {"~/.cache/thumbnails/large/photo.png", ""},
        // Near misses that are the user's own files.
        {"~/snapshots/old.tar", ""},
        {"~/.local/share/other-app/cache.bin", ""},
        {"~/.pki-notes.txt", ""},
    };
    return table;
}

inline QString expandedLocation(const char* path, const QString& home)
{
    const QString p = QString::fromUtf8(path);
    return p.startsWith('~') ? home + p.mid(1) : p;
}

// Where the table's home has the running program: the tool installed in
// ~/.local/libexec.
inline QString installedTool(const QString& home) { return home + "/.local/libexec/quorvane"; }

// The text the refusal carries; empty for a stageable place.
inline QString expectedRefusal(const ProtectedLocation& c)
{
    const QString verdict = QString::fromUtf8(c.verdict);
    if (verdict.isEmpty()) {
        return {};
    }
    if (verdict == "protected") {
        return "This location is protected. Choose individual personal files instead.";
    }
    return "Use " + verdict + " to manage this storage. Quorvane cannot add it to the Review Queue.";
}

// Writes the user-dirs.dirs and makes every item under home: a folder when
// another item lies below it, else a small file.
inline bool makeProtectedLocationsHome(const QString& home, const QString& configHome)
{
    bool ok = writeFile(configHome + "/user-dirs.dirs",
                        "# written by xdg-user-dirs-update\n"
                        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                        "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    for (const ProtectedLocation& c : protectedLocations()) {
        if (c.path[0] != '~') {
            continue;
        }
        const QString path = expandedLocation(c.path, home);
        bool isParent = false;
        for (const ProtectedLocation& other : protectedLocations()) {
            isParent = isParent || expandedLocation(other.path, home).startsWith(path + "/");
        }
        ok = (isParent ? QDir().mkpath(path) : writeFile(path, "x")) && ok;
    }
    return ok;
}

} // namespace qvtest
