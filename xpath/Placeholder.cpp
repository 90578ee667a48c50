// xpath module
