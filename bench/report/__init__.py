"""The benchmark's report: the figures summarised, the two tables and the markdown."""

from report import choosing, reading
from report.figures import figures
from report.rows import rows
from report.targets import targets


def report(data):
    """The summaries (S), the figures table's rows and the targets table."""
    S = figures(data)
    for part in (reading, choosing):
        S.update(part.figures(data))
    return (S, rows(S, data) + reading.rows(S) + choosing.rows(S),
            targets(S, data) + reading.targets(S) + choosing.targets(S))
