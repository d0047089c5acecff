"""The program's fixed texts and its endings, named as the program's code
names them: a copy of src/base/fixed_texts.h and the statuses of
src/errors/ending.h, which change together with them.  Texts are str, one character per byte; the *_PLAIN
forms are the bytes plain mode writes on standard output.
"""

# The screen.
BANNER = "Zorvane! v1.2"
TAGLINE = "- ALLFILES list maker for TriBBS Bulletin Board Systems"
DONE = "  Done! "
THANK_YOU = "Thank you for using Zorvane!"

# The listing.
COMPILED_BY = "Compiled by Zorvane v1.2"
RULE_WIDTH = 77

# The exit statuses.
STATUS_SUCCESS = 0
STATUS_FAILED = 1          # a fatal ending or the untrapped-error report
STATUS_ARCHIVE_FAILED = 2  # the closing lines shown, the archiver failed
STATUS_USAGE = 64          # an argument beginning with '-' that is not taken

# The messages of the fatal exits, line by line.
CONFIGURATION_MISSING = ("FATAL ERROR! Zorvane.cfg not found!",)
GENERAL = ("FATAL ERROR! Check your config file! See Zorvane.doc for more info.",
           "Ensure config file is setup correctly.")
DESCRIPTION_MODE = ("must specify long or short file descriptions in config file!",)


def _text(value):
    return value.decode("latin-1") if isinstance(value, bytes) else value


def file_list_missing(list_path):
    """The file-list-missing exit's lines for a list path (str or bytes)."""
    return ("FATAL ERROR! " + _text(list_path) + " not found!",
            "Make sure all files.lst's exist in their proper directories.",
            "Closing all files before exiting...")


def plain_lines(lines):
    """Lines as plain mode writes them, each ended by CR LF."""
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def plain_ending(lines):
    """A fatal ending in plain mode: the beep, a line end, then its lines."""
    return b"\a\r\n" + plain_lines(lines)


BANNER_PLAIN = plain_lines((BANNER, TAGLINE))
CLOSING_PLAIN = plain_lines((DONE, THANK_YOU))
CONFIGURATION_MISSING_PLAIN = plain_ending(CONFIGURATION_MISSING)
GENERAL_PLAIN = plain_ending(GENERAL)
DESCRIPTION_MODE_PLAIN = plain_ending(DESCRIPTION_MODE)


def file_list_missing_plain(list_path):
    return plain_ending(file_list_missing(list_path))
