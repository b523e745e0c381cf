"""The benchmark's report: the figures summarised, the two tables and the markdown."""

from report.figures import figures
from report.rows import rows
from report.targets import targets


def report(data):
    """The summaries (S), the figures table's rows and the targets table."""
    S = figures(data)
    return S, rows(S, data), targets(S, data)
