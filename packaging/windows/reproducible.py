#!/usr/bin/python3
"""What makes the Windows packages the same bytes on every build of one source.

  reproducible.py stage CMAKE BUILD DEST [COMPONENT]
                                         installs BUILD (stripped) into DEST
  reproducible.py zip OUT.zip ROOT DIR   zips ROOT/DIR and all under it
  reproducible.py times DIR              sets every file's time in DIR
  reproducible.py msi FILE.msi NAMESPACE INPUT...
                                         fixes the installer's summary

A stage is `cmake --install --strip` into a fresh folder, its files' times
set; strip writes the time into each PE header it rewrites. Every time
written is SOURCE_DATE_EPOCH (seconds since 1970, UTC), or where
that is not set NUBREL_COMMIT_EPOCH (the build's commit time). The zip holds its entries in name order, each with that time,
mode 644 (755 for a directory or an executable) and no extra fields, so
neither the file system's order, nor the build's umask, owner or time zone
reach it. An installer's summary gets that time as its creation and
last-saved time, and as its package code (the revision number, which
Windows Installer tells packages apart by) a UUID named by the installer's
inputs: made in NAMESPACE from the SHA-256 of each INPUT, in order.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import uuid
import zipfile


def fail(message):
    sys.exit(f"reproducible.py: {message}")


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH") or os.environ.get("NUBREL_COMMIT_EPOCH", "")
    if not value.isdigit():
        fail("the packages' time is unknown: set SOURCE_DATE_EPOCH to seconds since 1970 "
             f"(it is '{value}'; without it the build takes its commit's time from git)")
    return int(value)


def write_zip(out, root, top):
    epoch = source_date_epoch()
    # DOS times start in 1980 and are even.
    stamp = time.gmtime(max(epoch, 315532800) & ~1)[:6]
    entries = []
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        for name in dirs + files:
            entries.append(os.path.relpath(os.path.join(folder, name), root))
    entries.append(top)
    temporary = out + ".new"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name in sorted(entries):
            path = os.path.join(root, name)
            is_dir = os.path.isdir(path)
            info = zipfile.ZipInfo(name.replace(os.sep, "/") + ("/" if is_dir else ""), stamp)
            info.create_system = 3  # Unix, so that the modes below are read
            mode = 0o755 if is_dir or os.access(path, os.X_OK) else 0o644
            info.external_attr = ((0o040000 if is_dir else 0o100000) | mode) << 16
            if is_dir:
                info.external_attr |= 0x10  # MS-DOS directory
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
    os.replace(temporary, out)


def stage(cmake, build, dest, component=None):
    epoch = source_date_epoch()
    shutil.rmtree(dest, ignore_errors=True)
    command = [cmake, "--install", build, "--prefix", dest, "--strip"]
    if component:
        command += ["--component", component]
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        fail(f"{' '.join(command)} failed:\n{done.stdout}")
    set_times(dest)


def set_times(folder):
    epoch = source_date_epoch()
    for here, dirs, files in os.walk(folder):
        for name in files + dirs:
            os.utime(os.path.join(here, name), (epoch, epoch), follow_symlinks=False)
    os.utime(folder, (epoch, epoch))


def fix_msi(path, namespace, inputs):
    import gi
    gi.require_version("Libmsi", "1.0")
    from gi.repository import Libmsi

    epoch = source_date_epoch()
    digest = hashlib.sha256()
    for name in inputs:
        with open(name, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    package_code = uuid.uuid5(uuid.UUID(namespace), digest.hexdigest())
    # FILETIME: hundreds of nanoseconds since 1601.
    filetime = (epoch + 11644473600) * 10_000_000
    database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
    summary = Libmsi.SummaryInfo.new(database, 3)
    summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    summary.set_string(Libmsi.Property.UUID, "{%s}" % str(package_code).upper())
    summary.persist()
    database.commit()


def main(argv):
    if len(argv) in (4, 5) and argv[0] == "stage":
        stage(*argv[1:])
    elif len(argv) == 4 and argv[0] == "zip":
        write_zip(*argv[1:])
    elif len(argv) == 2 and argv[0] == "times":
        set_times(argv[1])
    elif len(argv) >= 4 and argv[0] == "msi":
        fix_msi(argv[1], argv[2], argv[3:])
    else:
        fail("usage: stage CMAKE BUILD DEST [COMPONENT] | zip OUT.zip ROOT DIR | times DIR"
             " | msi FILE.msi NAMESPACE INPUT...")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except (OSError, ValueError, RuntimeError, zipfile.BadZipFile) as e:
        fail(str(e))
    except ImportError as e:
        fail(f"{e}: the installer's summary is written through libmsi "
             "(apt-get install python3-gi gir1.2-libmsi-1.0)")
