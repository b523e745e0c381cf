"""The benchmark's runs: every family of measurements on one display and site."""

from measure.back import BackRuns
from measure.chapters import ChapterRuns
from measure.grabbing import Grabbing
from measure.pointer import PointerRuns
from measure.programs import OtherRuns
from measure.search import SearchRuns


class Bench(ChapterRuns, PointerRuns, BackRuns, SearchRuns, OtherRuns, Grabbing):
    """All of them, sharing Grabbing's recordings."""
