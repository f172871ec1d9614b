"""The scenarios of test_exact_reading.py with Chinese paths in a prefix whose ANSI code
page is 1252, as on an English-language Windows: WINE_ENV_LANG=C.UTF-8 run_e2e.sh
test_exact_reading_1252.py (C.UTF-8 keeps the Unix side in UTF-8; en_US.UTF-8 would do
the same where that locale is installed, and where it is not, Wine reads file names and
arguments wrongly). In the WoW64 guest the same prefix as every other scenario serves,
its Wine server restarted in C.UTF-8 for this one. Read through the A functions, a Chinese artist's editor under
C:\\Users\\张三 was "does not exist" for every type.
"""

import unittest

from test_exact_reading import ExactReading


class CodePage1252Test(ExactReading, unittest.TestCase):
    CODE_PAGE = 1252
    # A Chinese artist on an English-language Windows.
    EDITORS = ("C:\\Users\\张三\\AppData\\Local\\Programs\\Ed\\editor.exe", "C:\\工具\\编辑器.exe")
    ARGUMENTS = '--title "张三的图"'
    GONE = "C:\\Users\\张三\\Programs\\旧\\editor.exe"
    NEWER = "C:\\Users\\张三\\AppData\\Local\\Programs\\Adobe Photoshop 2026\\Photoshop.exe"
    APP_PATHS_NAME = "图像编辑器.exe"



if __name__ == "__main__":
    unittest.main(verbosity=2)
