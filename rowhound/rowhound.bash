# rowhound: its option letters.
_kestoline_letters[rowhound]="F N P H"
