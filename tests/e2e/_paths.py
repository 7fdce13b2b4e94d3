"""Where the bench's files are: this folder, the checkout, and scripts/lib
(the shared instrument and /proc modules and the Wine shell library), which
importing this puts on the module path."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIB = os.path.join(ROOT, "scripts", "lib")
WINE_SH = os.path.join(LIB, "wine.sh")

if LIB not in sys.path:
    sys.path.insert(0, LIB)
