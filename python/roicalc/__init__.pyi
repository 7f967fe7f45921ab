from os import PathLike
from typing import IO, Any, Iterator, Literal, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

Size = Tuple[int, int]
Line = Tuple[str, str, str]  # priority, tag, message
Rects = npt.ArrayLike

class Result:
    rects: npt.NDArray[np.int32]
    rejected: Union[npt.NDArray[np.bool_], bool]
    lines: Union[list[list[Line]], list[Line], None]
    def __iter__(self) -> Iterator[Any]: ...

def check(rects: Rects, size: Size, *, lines: bool = ...) -> Result: ...
def zoom(rects: Rects, size: Size, ratio: float, *, lines: bool = ...) -> Result: ...
def scale(rects: Rects, src: Size, target: Size, reverse: bool = ..., *,
          lines: bool = ...) -> Result: ...
def crop(rects: Rects, src: Size, dst: Size, crop: Tuple[int, int, int, int], base: Size,
         into: bool = ..., shift: Tuple[float, float] = ..., *, lines: bool = ...) -> Result: ...

class ReplayError(RuntimeError): ...

class Replay:
    summary: dict[str, Any] | None
    status: int
    messages: str
    def __iter__(self) -> Iterator[dict[str, Any]]: ...
    def __len__(self) -> int: ...

def replay(path_or_file: Union[str, bytes, PathLike[str], IO[bytes], IO[str]], *,
           svg_dir: Union[str, PathLike[str], None] = ..., all: bool = ...,
           page: Union[str, PathLike[str], None] = ...) -> Replay: ...
