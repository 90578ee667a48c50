<?xml version="1.0" encoding="UTF-8"?>
<!-- Site survey (type 10, version 1.0) as an HTML page: output format 1.
     The texts and attributes that begin with a code are translated into the
     current language when the survey is opened; mode "Expert" adds the
     areas and the inspector's notes. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>
  <xsl:param name="mode" select="'Client'"/>

  <!-- What the catalogue reads; libxslt ignores a foreign top-level element. -->
  <orv:infos xmlns:orv="urn:orvane:template">
    <XML_InfosGenerales>
      <application>Orvane demo</application>
      <formatSortie>1</formatSortie>
      <typeFichier>10</typeFichier>
      <version>1.0</version>
    </XML_InfosGenerales>
  </orv:infos>

  <xsl:template match="/Survey">
    <html>
      <head>
        <title><xsl:value-of select="Title"/></title>
        <style>
          body { font-family: "Segoe UI", Helvetica, Arial, sans-serif; margin: 2em auto; max-width: 46em; color: #24323f; }
          header { display: flex; align-items: center; gap: 1em; border-bottom: 3px solid #2b7a78; padding-bottom: .6em; }
          h1 { margin: 0; font-size: 1.7em; color: #17252a; }
          .site { color: #55606b; margin: .3em 0 1.2em; }
          table { border-collapse: collapse; width: 100%; }
          th { background: #2b7a78; color: #fff; text-align: left; padding: .45em .7em; }
          td { border-bottom: 1px solid #d5dde2; padding: .45em .7em; }
          tr.noted td { background: #fdf1e7; }
          .mode { margin-top: 1.5em; font-size: .85em; color: #7b8794; }
        </style>
      </head>
      <body>
        <header>
          <img src="logo.png" alt="@P101" width="48" height="48"/>
          <h1><xsl:value-of select="Title"/></h1>
        </header>
        <p class="site">
          <xsl:value-of select="Site/@name"/> &#8212; <span>@P108</span>: <xsl:value-of select="Site/@inspector"/>,
          <span>@P111</span>: <xsl:value-of select="Site/@date"/>
        </p>
        <table>
          <tr>
            <th>@P103</th>
            <xsl:if test="$mode = 'Expert'"><th>@P104</th></xsl:if>
            <th>@P105</th>
            <xsl:if test="$mode = 'Expert'"><th>@P109</th></xsl:if>
          </tr>
          <xsl:for-each select="Room">
            <tr>
              <xsl:if test="Note"><xsl:attribute name="class">noted</xsl:attribute></xsl:if>
              <td><xsl:value-of select="@name"/></td>
              <xsl:if test="$mode = 'Expert'"><td><xsl:value-of select="@area"/> m²</td></xsl:if>
              <td><xsl:value-of select="@condition"/></td>
              <xsl:if test="$mode = 'Expert'"><td><xsl:value-of select="Note"/></td></xsl:if>
            </tr>
          </xsl:for-each>
        </table>
        <p class="mode">@P123 <xsl:value-of select="$mode"/></p>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
