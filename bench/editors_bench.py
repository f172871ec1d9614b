"""The timing half of bench/editors_bench.sh: makes the programs and their registration
(one reg import), then times both processes in turn."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

rounds, seteditor, standin = int(sys.argv[1]), sys.argv[2], sys.argv[3]
# Most Applications keys of a real machine declare no image type; every tenth does here,
# or every one with EDITORS_BENCH_ALL_IMAGES=1 (each editor's version resource is read).
every = 1 if os.environ.get("EDITORS_BENCH_ALL_IMAGES") == "1" else 10
wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
with open(standin, "rb") as f:
    standin_bytes = f.read()


def place(windows_path):
    path = os.path.join(drive_c, *windows_path[3:].split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(standin_bytes)


def quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


lines = ["Windows Registry Editor Version 5.00", ""]
machine = "HKEY_LOCAL_MACHINE\\Software"
for i in range(300):
    exe = "C:\\Program Files\\Tool %d\\tool%d.exe" % (i, i)
    place(exe)
    lines += ["[%s\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool%d.exe]" % (machine, i), "@=" + quoted(exe),
              "Path=" + quoted("C:\\Program Files\\Tool %d" % i), ""]
    app = "C:\\Program Files\\App %d\\app%d.exe" % (i, i)
    place(app)
    lines += ["[%s\\Classes\\Applications\\app%d.exe\\shell\\open\\command]" % (machine, i),
              "@=" + quoted('"%s" "%%1"' % app), "",
              "[%s\\Classes\\Applications\\app%d.exe\\SupportedTypes]" % (machine, i), '".txt"=""'] + \
             (['".png"=""'] if i % every == 0 else []) + [""]
for i in range(50):
    exe = "C:\\Program Files\\Registered %d\\reg%d.exe" % (i, i)
    place(exe)
    lines += ["[%s\\Registered%d\\Capabilities]" % (machine, i), "ApplicationName=" + quoted("Registered %d" % i), "",
              "[%s\\Registered%d\\Capabilities\\FileAssociations]" % (machine, i), '".png"="Registered%d.png"' % i,
              '".jpg"="Registered%d.jpg"' % i, "",
              "[%s\\Classes\\Registered%d.png\\shell\\open\\command]" % (machine, i),
              "@=" + quoted('"%s" "%%1"' % exe), "",
              "[%s\\RegisteredApplications]" % machine,
              quoted("Registered %d" % i) + "=" + quoted("Software\\Registered%d\\Capabilities" % i), ""]
with tempfile.NamedTemporaryFile(suffix=".reg", delete=False) as f:
    f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
subprocess.run([wine, "reg", "import", "Z:" + f.name.replace("/", "\\"), "/reg:64"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.remove(f.name)

commands = {
    "seteditor editors": [wine, seteditor, "editors"],
    "seteditor --help": [wine, seteditor, "--help"],
    "reg query App Paths /s": [wine, "reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths",
                               "/s"],
}
out = subprocess.run(commands["seteditor editors"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
print("editors_bench: seteditor editors printed %d bytes, %d editors lines" % (len(out), out.count(b"\n")))
times = {name: [] for name in commands}
for _ in range(rounds):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
medians = {name: statistics.median(values) * 1000 for name, values in times.items()}
for name, median in medians.items():
    print("editors_bench: %-24s median %.1f ms over %d rounds" % (name, median, rounds))
print("editors_bench: ratio %.3f (seteditor editors / reg query)" %
      (medians["seteditor editors"] / medians["reg query App Paths /s"]))
