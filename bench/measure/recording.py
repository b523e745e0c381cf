"""What framegrab printed: the input's times and the frames."""

from measure.images import Image


class Frame:
    def __init__(self, index, t, digest, path, caret=False):
        self.index, self.t, self.hash, self.path = index, t, digest, path
        self.caret = caret  # differs from the frame before only where a text field's caret blinks
        self._image = None

    def image(self):
        if self._image is None:
            self._image = Image(self.path)
        return self._image


class Recording:
    def __init__(self, text):
        self.mapped = self.press = self.end = self.window = None
        self.arrive = self.press2 = self.keys = self.sweep = self.scheduling = None
        self.jitter = self.scan = self.leave = self.release = self.ready = None
        self.pre = []
        self.reason = None
        self.frames = []
        for line in text.splitlines():
            f = line.split()
            if not f:
                continue
            if f[0] == "mapped":
                self.mapped, self.window = int(f[1]), int(f[2])
            elif f[0] == "press":
                self.press = int(f[1])
            elif f[0] == "release":
                self.release = int(f[1])
            elif f[0] == "ready":
                self.ready = int(f[1])
            elif f[0] == "press2":
                self.press2 = int(f[1])
            elif f[0] == "scheduling":
                self.scheduling = f[1]
            elif f[0] == "arrive":
                self.arrive = int(f[1])
            elif f[0] == "keys":
                self.keys = int(f[1])
            elif f[0] == "pre":
                self.pre.append(int(f[1]))
            elif f[0] == "sweep":
                self.sweep = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "jitter":
                self.jitter = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "scan":
                self.scan = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "leave":
                self.leave = int(f[1])
            elif f[0] == "frame":
                self.frames.append(Frame(int(f[1]), int(f[2]), f[3], None if f[4] == "-" else f[4],
                                         caret=f[5:6] == ["caret"]))
            elif f[0] == "end":
                self.end, self.reason = int(f[1]), f[2]

    @property
    def last(self):
        return self.frames[-1]
