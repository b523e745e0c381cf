"""The benchmark's measurements, run on its own display and site."""
