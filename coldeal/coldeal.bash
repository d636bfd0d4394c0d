# coldeal: its option letters.
_kestoline_letters[coldeal]="F H"
