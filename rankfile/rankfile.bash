# rankfile: its option letters.
_kestoline_letters[rankfile]="F T H"
