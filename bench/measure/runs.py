"""The benchmark's runs: every family of measurements on one display and site."""

from measure.back import BackRuns
from measure.chapters import ChapterRuns
from measure.floor import FloorRuns
from measure.grabbing import Grabbing
from measure.loading import LoadingRuns
from measure.look import LookRuns
from measure.pointer import PointerRuns
from measure.printing import PrintRuns
from measure.readaloud import ReadAloudRuns
from measure.rests import RestRuns
from measure.programs import OtherRuns
from measure.search import SearchRuns
from measure.stalls import StallRuns


class Bench(ChapterRuns, PointerRuns, BackRuns, SearchRuns, LoadingRuns, LookRuns, PrintRuns, ReadAloudRuns,
            RestRuns, StallRuns, FloorRuns, OtherRuns, Grabbing):
    """All of them, sharing Grabbing's recordings."""
